/* A small PE that stands in for the stub in the builder's tests: an entry
   point and a 60-byte header block that starts with the magic, in
   initialised data, like the real stub's. It is never run. */
struct Header {
  unsigned char magic[8];
  unsigned char rest[52];
};

volatile struct Header TestSfxHeader = {{'Q', 'V', 'R', 1, 's', 'f', 'x', 2}, {0}};

int Start(void) { return TestSfxHeader.rest[0]; }
