// The seven C exports and the optional ones. Each hands over to the one Library object, which
// guards its work: no C++ exception leaves these functions.

#include "api/Library.h"
#include "quendarix/QuendarixApi.h"
#include "quendarix/QuendarixExtensions.h"

using quendarix::TheLibrary;

extern "C" {

int32_t GetError(char* text, int32_t capacity) {
    try {
        return TheLibrary().GetError(text, capacity);
    } catch (...) {
        return 0;
    }
}

int32_t GetErrorProperties(char* message, int32_t messageCapacity, char* errorType,
                           int32_t errorTypeCapacity, int32_t* errorCode, int32_t* additionalCode,
                           char* technicalDescription, int32_t technicalDescriptionCapacity,
                           char* userDescription, int32_t userDescriptionCapacity) {
    try {
        return TheLibrary().GetErrorProperties(message, messageCapacity, errorType,
                                               errorTypeCapacity, errorCode, additionalCode,
                                               technicalDescription, technicalDescriptionCapacity,
                                               userDescription, userDescriptionCapacity);
    } catch (...) {
        return 0;
    }
}

int32_t GetParameter(const char* name, char* value, int32_t capacity) {
    try {
        return TheLibrary().GetParameter(name, value, capacity);
    } catch (...) {
        return 0;
    }
}

int32_t SetParameter(const char* name, const char* value) {
    try {
        return TheLibrary().SetParameter(name, value);
    } catch (...) {
        return 0;
    }
}

int32_t CallWebMethod(void) {
    try {
        return TheLibrary().CallWebMethod();
    } catch (...) {
        return 0;
    }
}

int32_t GetSupportedInterfaces(char* list, int32_t capacity) {
    try {
        return TheLibrary().GetSupportedInterfaces(list, capacity);
    } catch (...) {
        return 0;
    }
}

int32_t GetSupportedMethods(const char* interfaceName, char* list, int32_t capacity) {
    try {
        return TheLibrary().GetSupportedMethods(interfaceName, list, capacity);
    } catch (...) {
        return 0;
    }
}

int32_t GetCatalogueReport(char* report, int32_t capacity, int32_t* needed) {
    try {
        return TheLibrary().GetCatalogueReport(report, capacity, needed);
    } catch (...) {
        return 0;
    }
}

int32_t GetRequestTemplate(const char* interfaceName, const char* methodName, int32_t flags,
                           char* text, int32_t capacity, int32_t* needed) {
    try {
        return TheLibrary().GetRequestTemplate(interfaceName, methodName, flags, text, capacity,
                                               needed);
    } catch (...) {
        return 0;
    }
}

int32_t GetMethodAddressing(const char* interfaceName, const char* methodName, char* text,
                            int32_t capacity, int32_t* needed) {
    try {
        return TheLibrary().GetMethodAddressing(interfaceName, methodName, text, capacity, needed);
    } catch (...) {
        return 0;
    }
}

int32_t ImportService(const char* url, int32_t flags, char* interfaces, int32_t capacity,
                      int32_t* needed) {
    try {
        return TheLibrary().ImportService(url, flags, nullptr, interfaces, capacity, needed);
    } catch (...) {
        return 0;
    }
}

int32_t ImportServiceAllowing(const char* url, int32_t flags, const char* allowed, char* interfaces,
                              int32_t capacity, int32_t* needed) {
    try {
        return TheLibrary().ImportService(url, flags, allowed, interfaces, capacity, needed);
    } catch (...) {
        return 0;
    }
}

int32_t ValidateAnswer(const char* interfaceName, const char* methodName, const char* answerFile,
                       char* reason, int32_t capacity, int32_t* needed) {
    try {
        return TheLibrary().ValidateAnswer(interfaceName, methodName, answerFile, reason, capacity,
                                           needed);
    } catch (...) {
        return 0;
    }
}

} // extern "C"
