// The program that builds the shared precompiled header; it runs nothing.
int main() { return 0; }
