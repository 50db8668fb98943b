/*
 * The client proxy library "Brelim.Tools.Quendarix_x64": its seven exports, the one contract
 * between the tool and the library. Both sides include this header.
 *
 * Texts are 8-bit, zero-terminated UTF-8. A capacity is the size in bytes of the caller's buffer,
 * the terminating zero included. Every export returns nonzero on success and 0 on failure; after
 * a failure the error exports describe it. After success every output buffer holds a
 * zero-terminated text within its capacity. Lists are one text, items separated by commas.
 * All calls come one at a time from one thread. No C++ exception crosses these functions.
 */
#ifndef BRELIM_QUENDARIX_API_H
#define BRELIM_QUENDARIX_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUENDARIX_BUILDING_LIBRARY)
#define QUENDARIX_EXPORT __attribute__((visibility("default")))
#else
#define QUENDARIX_EXPORT
#endif

/* The text of the most recent failure. */
QUENDARIX_EXPORT int32_t GetError(char* text, int32_t capacity);

/* The most recent failure, structured. A code of 0 and an empty text mean "absent". The error
 * type "jina-chyba" means no particular type. */
QUENDARIX_EXPORT int32_t GetErrorProperties(char* message, int32_t messageCapacity, char* errorType,
                                            int32_t errorTypeCapacity, int32_t* errorCode,
                                            int32_t* additionalCode, char* technicalDescription,
                                            int32_t technicalDescriptionCapacity,
                                            char* userDescription, int32_t userDescriptionCapacity);

/* Reads back the value of a named parameter, as last given by SetParameter (empty when never
 * set). Fails for an unknown name or when the value does not fit `capacity`. */
QUENDARIX_EXPORT int32_t GetParameter(const char* name, char* value, int32_t capacity);

/* Sets a named parameter; it holds until it is set again. */
QUENDARIX_EXPORT int32_t SetParameter(const char* name, const char* value);

/* Calls the web method named by the "Method" parameter with the current parameters. */
QUENDARIX_EXPORT int32_t CallWebMethod(void);

/* The comma-separated list of interface names. */
QUENDARIX_EXPORT int32_t GetSupportedInterfaces(char* list, int32_t capacity);

/* The comma-separated list of the methods of one interface. */
QUENDARIX_EXPORT int32_t GetSupportedMethods(const char* interfaceName, char* list,
                                             int32_t capacity);

#ifdef __cplusplus
}

/* Function pointer types of the exports, for binding them at run time. */
namespace quendarix {
using GetErrorFn = decltype(&::GetError);
using GetErrorPropertiesFn = decltype(&::GetErrorProperties);
using GetParameterFn = decltype(&::GetParameter);
using SetParameterFn = decltype(&::SetParameter);
using CallWebMethodFn = decltype(&::CallWebMethod);
using GetSupportedInterfacesFn = decltype(&::GetSupportedInterfaces);
using GetSupportedMethodsFn = decltype(&::GetSupportedMethods);
} // namespace quendarix
#endif

#endif
