/* Common service: self-describing objects, their designs and dictionaries, and their storage.
 *
 * A design is a named, ordered list of typed items; an object is a plain block laid out item
 * after item as its design says. Item codes and their place in an object:
 *    1  embedded object   the named design's whole object, in place   (entry: code, name, JMIF_DESIGN*)
 *   14  double            8 bytes                                    (entry: code, name)
 *  514  list of objects   Jmif_List, 16 bytes                         (entry: code, name, element design name)
 *  519  contents          Jmif_Contents, 16 bytes                     (entry: code, name)
 *  520  text              Jmif_Text, 16 bytes                         (entry: code, name)
 * Items lie back to back with no padding between them (every item size is a multiple of 8).
 * Every array an object reaches (list elements, text characters, contents bytes) is a block from
 * jmsc_HeapCalloc, so that a caller may fill an object with its own blocks and have
 * jmif_ObjectFree release them. Every error argument follows jerr.h. */
#ifndef HOSTKIT_JMIF_H
#define HOSTKIT_JMIF_H

#include <stddef.h>
#include <stdint.h>

#include "hostkit/jerr.h"
#include "hostkit/jexport.h"
#include "hostkit/jtxt.h"

JHK_BEGIN_DECLS

enum {
    JMIF_ITEM_OBJECT = 1,
    JMIF_ITEM_DOUBLE = 14,
    JMIF_ITEM_LIST = 514,
    JMIF_ITEM_CONTENTS = 519,
    JMIF_ITEM_TEXT = 520
};

/* Text item (520): `chars` holds `length` code units and a terminating zero, or is null. */
typedef struct Jmif_Text {
    Jtxt_Char* chars;
    int32_t length;
    int32_t reserved;
} Jmif_Text;

/* Contents item (519): `size` bytes at `bytes`, or null when size is 0. */
typedef struct Jmif_Contents {
    int64_t size;
    unsigned char* bytes;
} Jmif_Contents;

/* List item (514): `count` elements back to back at `elements`, each laid out by the element design. */
typedef struct Jmif_List {
    int32_t count;
    int32_t reserved;
    unsigned char* elements;
} Jmif_List;

/* The object of the "Jmif_String" design. */
typedef struct Jmif_String {
    Jmif_Text string;
} Jmif_String;

/* The object of the "Jmif_MIFObject" design: an embedded object that describes itself by its type
 * (the name of its design), a dictionary text (the design's items in text form) and its bytes. */
typedef struct Jmif_MIFObject {
    Jmif_String type;
    Jmif_Text MIFDictionary;
    Jmif_Contents MIFObject;
} Jmif_MIFObject;

typedef struct Jmif_Dictionary Jmif_Dictionary; /* opaque */
typedef struct Jmif_DesignBody Jmif_DesignBody; /* opaque */

/* A design handle. `name` may be read directly; it is owned by the design. */
typedef struct JMIF_DESIGN {
    const Jtxt_Char* name;
    Jmif_DesignBody* body;
} JMIF_DESIGN;

/* A new, empty dictionary owned by the caller. */
JHK_API Jmif_Dictionary* jmif_DictionaryCreate(Jerr_ErrorReport** err);
/* Releases the dictionary and every design made in it (not the objects allocated from them).
 * Null is accepted. */
JHK_API void jmif_DictionaryDestroy(Jmif_Dictionary* dictionary);

/* A new design in the dictionary, owned by it. The item entries follow `err` and end with a 0
 * where the next code would stand. A list's element design is found by name among the designs
 * made earlier in the same dictionary; an embedded design must have been made in it too. A
 * repeated design name, an unknown code or design, or no memory leaves a report, returns null. */
JHK_API JMIF_DESIGN* jmif_DesignCreate(Jmif_Dictionary* dictionary, const Jtxt_Char* name, Jerr_ErrorReport** err, ...);

/* An independent copy of a design, carrying copies of every design it names, owned by the caller
 * and released with jmif_DesignDestroy. */
JHK_API JMIF_DESIGN* jmif_DesignCopy(const JMIF_DESIGN* design, Jerr_ErrorReport** err);

/* Releases a design made by jmif_DesignCopy (or handed out by another service). A design owned by
 * a dictionary is left to the dictionary. Null is accepted. */
JHK_API void jmif_DesignDestroy(JMIF_DESIGN* design);

/* Layout queries: the object size in bytes, the number of items, and item i's code, name, offset
 * and nested design (the embedded or element design, else null). Bad arguments give 0 or null. */
JHK_API int32_t jmif_DesignObjectSize(const JMIF_DESIGN* design);
JHK_API int32_t jmif_DesignItemCount(const JMIF_DESIGN* design);
JHK_API int32_t jmif_DesignItemCode(const JMIF_DESIGN* design, int32_t item);
JHK_API const Jtxt_Char* jmif_DesignItemName(const JMIF_DESIGN* design, int32_t item);
JHK_API int32_t jmif_DesignItemOffset(const JMIF_DESIGN* design, int32_t item);
JHK_API const JMIF_DESIGN* jmif_DesignItemDesign(const JMIF_DESIGN* design, int32_t item);

/* A new zero-filled object of the design, owned by the caller, released with jmif_ObjectFree. */
JHK_API unsigned char* jmif_ObjectAllocate(const JMIF_DESIGN* design, Jerr_ErrorReport** err);

/* A deep copy of the object: every list, text and contents is copied, element by element. */
JHK_API unsigned char* jmif_ObjectCopy(const unsigned char* object, const JMIF_DESIGN* design, Jerr_ErrorReport** err);

/* Releases *object and everything it reaches, element by element, and sets *object to null.
 * Null and a null *object are accepted. */
JHK_API void jmif_ObjectFree(unsigned char** object, const JMIF_DESIGN* design, Jerr_ErrorReport** err);

/* Copies the text of src into dst, which must be empty (zero-filled). No memory leaves dst empty. */
JHK_API void jmif_JmifStringFromJmifString(Jmif_String* dst, const Jmif_String* src);

/* A deep copy of src's type, dictionary text and contents into dst, which must be zero-filled. */
JHK_API void jmif_MIFObjectCopyContents(Jmif_MIFObject* dst, const Jmif_MIFObject* src, Jerr_ErrorReport** err);

/* Sets a text item (empty, zero-filled) to a copy of text, or a contents item to a copy of
 * size bytes. Return 0, or -1 with a report. */
JHK_API int32_t jmif_TextSet(Jmif_Text* item, const Jtxt_Char* text, Jerr_ErrorReport** err);
JHK_API int32_t jmif_ContentsSet(Jmif_Contents* item, const void* bytes, int64_t size, Jerr_ErrorReport** err);

/* Storage: an object with its design as a portable, versioned, little-endian byte string with a
 * checksum; reading it back gives the same bytes bit for bit (NaN payloads and zero signs kept).
 * Encode: *bytes receives a heap block of *size bytes owned by the caller (jmsc_HeapFree).
 * Decode trusts nothing: every count, length and nesting depth is checked against the bytes
 * present and fixed limits; a bad input leaves a report naming what is wrong, and *object and
 * *design stay null. Decode's results are owned by the caller (jmif_ObjectFree, then
 * jmif_DesignDestroy). Return 0, or -1 with a report. */
JHK_API int32_t jmif_ObjectEncode(const unsigned char* object, const JMIF_DESIGN* design, unsigned char** bytes,
                                  size_t* size, Jerr_ErrorReport** err);
JHK_API int32_t jmif_ObjectDecode(const unsigned char* bytes, size_t size, unsigned char** object, JMIF_DESIGN** design,
                                  Jerr_ErrorReport** err);

/* The same through a file. Store writes a temporary file in the same folder and renames it into
 * place, so that a failed store leaves an existing file as it was. */
JHK_API int32_t jmif_ObjectStore(const char* path, const unsigned char* object, const JMIF_DESIGN* design,
                                 Jerr_ErrorReport** err);
JHK_API int32_t jmif_ObjectLoad(const char* path, unsigned char** object, JMIF_DESIGN** design, Jerr_ErrorReport** err);

JHK_END_DECLS

#endif
