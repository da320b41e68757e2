/* Every public header must compile as C on its own and together. */
#include "hostkit/jerr.h"
#include "hostkit/jfga.h"
#include "hostkit/jgda.h"
#include "hostkit/jmif.h"
#include "hostkit/jmos.h"
#include "hostkit/jmsc.h"
#include "hostkit/jtxt.h"
#include "hostkit/jxfr.h"
#include "hostkit/testing.h"

/* The sizes are asserted from C because designs place items by these widths. */
_Static_assert(sizeof(Jmif_Text) == 16, "a text item is 16 bytes");
_Static_assert(sizeof(Jmif_Contents) == 16, "a contents item is 16 bytes");
_Static_assert(sizeof(Jmif_List) == 16, "a list item is 16 bytes");
_Static_assert(sizeof(Jmif_String) == 16, "a string object is 16 bytes");
/* Three 16-byte items without padding: type at 0, MIFDictionary at 16, MIFObject at 32. */
_Static_assert(sizeof(Jmif_MIFObject) == 48, "an embedded object is 48 bytes");

/* Returns 1 when a request for zero elements still gives a block; that is noted before the block
   is freed. */
int hostkit_headers_compile_from_c(void)
{
    Jerr_ErrorReport* report = 0;
    void* block = jmsc_HeapCalloc(0, 8);
    int ok = block != 0;
    jmsc_HeapFree(block);
    jerr_DeleteErrorReportEx(&report);
    return ok;
}
