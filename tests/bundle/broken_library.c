/* A library that ends the process the moment it is loaded. The tests put
   copies of it under the names of the self-contained folder's libraries in a
   folder of LD_LIBRARY_PATH: the folder's program must never load them. It
   needs nothing but the C library, which the folder does not carry. */

#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void EndOnLoad(void)
{
    fputs("a broken library was loaded\n", stderr);
    abort();
}
