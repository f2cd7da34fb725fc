// The donor of the test programs' precompiled headers (cmake/ZantheloTests.cmake).
int main() {
  return 0;
}
