// idatastore.h - the host's application-state store.
#pragma once

#include <cstdint>

#include "kor/korcstring.h"
#include "kor/korobject.h"

class KorWString;

/// Integer and string application states, registered and read by key.
/// Optional, looked up at each use: without it the interpreter reads every
/// setting as 0 (no console, no debug runs) and the initializer registers
/// nothing. Keys and values passed in are lent for the call.
class IDataStore : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IDataStore";
    /// Slot 0: names the group of states registered next (plug-ins pass "Python").
    virtual void beginGroup(const char* group) = 0;
    /// Slot 1: sets an integer state.
    virtual void setIntState(const KorCString& key, int32_t value) = 0;
    /// Slot 2: sets a string state.
    virtual void setStringState(const KorCString& key, const KorWString& value) = 0;
    /// Slot 3: registers an integer state: default, minimum, maximum, flags.
    virtual void registerIntState(const KorCString& key, int32_t defaultValue, int32_t minimum, int32_t maximum,
                                  int32_t flags) = 0;
    /// Slot 4: whether a state of that key is registered.
    virtual bool hasState(const KorCString& key) = 0;
    /// Slot 5: the number of registered states.
    virtual int32_t stateCount() = 0;
    /// Slot 6: registers a string state: maximum length, default, flags.
    virtual void registerStringState(const KorCString& key, int32_t maxLength, const KorWString& defaultValue,
                                     int32_t flags) = 0;
    /// Slot 7: forgets a state.
    virtual void removeState(const KorCString& key) = 0;
    /// Slot 8: the number of times a state was changed.
    virtual int32_t changeCount(const KorCString& key) = 0;
    /// Slot 9: an integer state, or `defaultValue` when there is none.
    virtual int32_t getInt(const KorCString& key, int32_t defaultValue) = 0;
    /// Slot 10: whether the state is an integer state.
    virtual bool isIntState(const KorCString& key) = 0;
    /// Slot 11: whether the state is a string state.
    virtual bool isStringState(const KorCString& key) = 0;
    /// Slot 12: a string state (empty when there is none), a new string of
    /// the caller's; `flags` is 0.
    virtual KorWString getString(const KorCString& key, int32_t flags) = 0;
};
