"""An output stream that Python's zipfile cannot seek in, so that it writes
data descriptors after each entry, as a tool writing to a pipe does."""
import io


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)
