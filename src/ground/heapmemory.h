#pragma once

// Has the C library's allocator map every block of a quarter megabyte or more
// on its own, so that it goes back to the system when freed. By default the
// allocator raises that size to the size of every large block freed: once a
// large file has been read, later large blocks come from the heap, and the
// memory freed while opening the file stays with the program. Called once,
// before the application object is made.
void mapLargeBlocksApart();

// Gives the memory freed in the heap back to the system.
void releaseFreedMemory();
