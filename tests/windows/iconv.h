// Declarations only, for the Windows syntax check: GMime's headers include <iconv.h>, which a
// MinGW-w64 tool chain does not ship (a Windows build links win-iconv or libiconv, whose header
// declares the same three functions). Nothing is ever linked against this file.
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
