/* A program that only carries a version resource for the version-information tests. */
int main(void) { return 0; }
