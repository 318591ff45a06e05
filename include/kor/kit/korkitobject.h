// korkitobject.h - the host kit's base for objects of the object model:
// queryInterface and the name list made from a list of interfaces.
//
//   class Engine : public KorKitObject<Engine, IScriptEngine>,
//                  public KorKitScriptEngineSlots {
//   public:
//       static constexpr const char* kClassName = "Engine";
//       void reportScriptError(const KorWString& message, int32_t) override;
//   };
//
// The object answers its class name (the object itself), "IKorUnknown" and
// each interface's `lookupName`, in that order; asked for its names it lists
// the class name and the interfaces. Reference counting is IKorUnknown's.
// Part of the header-only host kit; needs the runtime library (korrt).
#pragma once

#include "kor/korobject.h"

template <typename Derived, typename... Interfaces>
class KorKitObject : public virtual Interfaces... {
public:
    /// `flag` is ignored, as the plug-in ignores it.
    void queryInterface(const char* name, void** out, bool flag = false) override {
        (void)flag;
        Derived* self = static_cast<Derived*>(this);
        korAnswerQuery(name, out, {
            {Derived::kClassName, self, KorListing::kClass},
            {"IKorUnknown", static_cast<IKorUnknown*>(self), KorListing::kUnlisted},
            {Interfaces::lookupName, static_cast<Interfaces*>(self), KorListing::kInterface}...,
        });
    }
    const char* className() const override { return Derived::kClassName; }
};

/// The interface `I` of `object` (no reference added), or null.
template <typename I>
I* korKitQuery(IKorUnknown* object) {
    if (!object) return nullptr;
    void* out = nullptr;
    object->queryInterface(I::lookupName, &out);
    return static_cast<I*>(out);
}
