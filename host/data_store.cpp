// data_store.cpp - application states by key.
#include "data_store.h"

#include <string_view>

#include "script_text.h"

namespace {

// Keeps typed integer and text states in one ordered map, where a set or a registration creates
// the entry and the getters read it back. Writers look the key up first and build an owned string
// only to insert a new entry, then drop the call if the existing kind differs. Registration also
// stamps the state with the group named by the latest beginGroup, so groups must be begun before
// their states are registered. Text sets end in the hook, while integer sets notify nobody.
std::string keyOf(const KorCString& key) { return key.c_str(); }

}  // namespace

// The pointer stays valid while other keys are added, because map nodes do not move; removing this
// key ends it.
HostDataStore::State* HostDataStore::find(const KorCString& key) {
    // Found by the caller's text as it is: reading a state takes no heap
    // block, since the plug-in reads its folders when memory runs short.
    auto found = states_.find(std::string_view(key.c_str() ? key.c_str() : ""));
    return found == states_.end() ? nullptr : &found->second;
}

const HostDataStore::State* HostDataStore::find(const std::string& key) const {
    auto found = states_.find(key);
    return found == states_.end() ? nullptr : &found->second;
}

int32_t HostDataStore::bounded(const State& state, int32_t value) {
    // A state that was only set still has the range 0 to -1, so its value passes through
    // unchanged.
    if (state.minimum > state.maximum) return value;
    if (value < state.minimum) return state.minimum;
    if (value > state.maximum) return state.maximum;
    return value;
}

void HostDataStore::beginGroup(const char* group) {
    currentGroup_ = group ? group : "";
    // A name begun twice is listed twice, and null is listed as an empty name.
    groups_.push_back(currentGroup_);
}

void HostDataStore::setIntState(const KorCString& key, int32_t value) {
    if (key.isEmpty()) return;
    State* state = find(key);
    if (!state) state = &states_[keyOf(key)];
    // A state just created passes this test because a new State starts as kInt.
    if (state->kind != Kind::kInt) return;
    state->intValue = bounded(*state, value);
    ++state->changes;
}

void HostDataStore::setStringState(const KorCString& key, const KorWString& value) {
    if (key.isEmpty()) return;
    State* state = find(key);
    if (!state) {
        state = &states_[keyOf(key)];
        // The kind must be switched before the test below, which would otherwise reject the new
        // state.
        state->kind = Kind::kString;
    }
    if (state->kind != Kind::kString) return;
    state->text = hostOwnedCopy(value);
    // Counted before the hook runs, so a hook that asks for this key's count already sees this
    // set.
    ++state->changes;
    // The hook may set states itself, so it is handed a copy, not the stored
    // text; and nothing it throws may reach the caller across the interface.
    if (!stringHook_) return;
    try {
        stringHook_(keyOf(key), hostOwnedCopy(state->text));
    } catch (...) {
    }
}

void HostDataStore::registerIntState(const KorCString& key, int32_t defaultValue, int32_t minimum, int32_t maximum,
                                     int32_t flags) {
    if (key.isEmpty()) return;
    State* state = find(key);
    const bool fresh = !state;
    if (fresh) state = &states_[keyOf(key)];
    if (state->kind != Kind::kInt) return;
    state->registered = true;
    state->group = currentGroup_;
    state->minimum = minimum;
    state->maximum = maximum;
    state->flags = flags;
    // Must follow the new bounds, which bounded() reads. A value of 50 set earlier and now
    // registered with 0 to 10 becomes 10, and the default is ignored.
    state->intValue = bounded(*state, fresh ? defaultValue : state->intValue);
}

void HostDataStore::registerStringState(const KorCString& key, int32_t maxLength, const KorWString& defaultValue,
                                        int32_t flags) {
    if (key.isEmpty()) return;
    State* state = find(key);
    const bool fresh = !state;
    if (fresh) {
        state = &states_[keyOf(key)];
        state->kind = Kind::kString;
    }
    if (state->kind != Kind::kString) return;
    state->registered = true;
    state->group = currentGroup_;
    state->maxLength = maxLength;
    state->flags = flags;
    state->defaultText = hostOwnedCopy(defaultValue);
    // An earlier text survives registration; neither the change count nor the hook is touched
    // here.
    if (fresh) state->text = hostOwnedCopy(defaultValue);
}

bool HostDataStore::hasState(const KorCString& key) { return find(key) != nullptr; }

void HostDataStore::removeState(const KorCString& key) { states_.erase(keyOf(key)); }

int32_t HostDataStore::changeCount(const KorCString& key) {
    const State* state = find(key);
    // Zero means either no such state or one registered but not yet set.
    return state ? state->changes : 0;
}

int32_t HostDataStore::getInt(const KorCString& key, int32_t defaultValue) {
    const State* state = find(key);
    return state && state->kind == Kind::kInt ? state->intValue : defaultValue;
}

bool HostDataStore::isIntState(const KorCString& key) {
    const State* state = find(key);
    return state && state->kind == Kind::kInt;
}

bool HostDataStore::isStringState(const KorCString& key) {
    const State* state = find(key);
    return state && state->kind == Kind::kString;
}

KorWString HostDataStore::getString(const KorCString& key, int32_t) {
    const State* state = find(key);
    // An integer state also reads as empty text; isStringState tells the cases apart.
    if (!state || state->kind != Kind::kString) return KorWString();
    return hostOwnedCopy(state->text);
}

bool HostDataStore::isRegistered(const std::string& key) const {
    const State* state = find(key);
    return state && state->registered;
}

bool HostDataStore::intBounds(const std::string& key, int32_t* minimum, int32_t* maximum) const {
    const State* state = find(key);
    // On false the outputs are left untouched.
    if (!state || state->kind != Kind::kInt || !state->registered) return false;
    *minimum = state->minimum;
    *maximum = state->maximum;
    return true;
}
