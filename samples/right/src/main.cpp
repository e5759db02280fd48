int main() { return 1; }
// changed
