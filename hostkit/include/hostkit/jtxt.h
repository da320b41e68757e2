/* Wide text: 16-bit characters ending with a zero character. */
#ifndef HOSTKIT_JTXT_H
#define HOSTKIT_JTXT_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "hostkit/jexport.h"

JHK_BEGIN_DECLS

/* 16-bit, also where wchar_t is 32-bit; write literals as u"...". */
typedef char16_t Jtxt_Char;

/* Compares two texts by code unit: <0, 0 or >0, like strcmp.
 * A null text sorts before every text, and two nulls are equal. */
JHK_API int32_t jtxt_Text_strcmp(const Jtxt_Char* a, const Jtxt_Char* b);

/* Number of code units before the terminating zero; 0 for null. */
JHK_API size_t jtxt_Text_strlen(const Jtxt_Char* text);

/* Writes text as UTF-8 into out (capacity bytes, always zero-terminated when capacity > 0).
 * Returns the number of bytes the whole text needs, without the terminator; 0 for null.
 * Unpaired surrogates become U+FFFD. */
JHK_API size_t jtxt_TextToUtf8(const Jtxt_Char* text, char* out, size_t capacity);

JHK_END_DECLS

#endif
