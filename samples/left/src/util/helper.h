/* Declares one free function; repeating such a declaration is legal C++. */
void helper();
