/* The same single declaration as the left tree's copy has. */
void helper();
