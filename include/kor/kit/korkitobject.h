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
        // Interface names are static texts: a caller of this module asks with
        // the very pointer the table holds, which needs no comparison of
        // texts. Another module's pointer falls through to the table.
        if (name && answerByPointer<Interfaces...>(name, out)) return;
        korAnswerQuery(name, out,
                       {
                           {Derived::kClassName, self, KorListing::kClass},
                           {"IKorUnknown", static_cast<IKorUnknown*>(self), KorListing::kUnlisted},
                           {Interfaces::lookupName, static_cast<Interfaces*>(self), KorListing::kInterface}...,
                       });
    }
    const char* className() const override { return Derived::kClassName; }

private:
    template <typename First, typename... Rest>
    bool answerByPointer(const char* name, void** out) {
        if (name == First::lookupName) {
            *out = static_cast<First*>(static_cast<Derived*>(this));
            return true;
        }
        if constexpr (sizeof...(Rest) > 0)
            return answerByPointer<Rest...>(name, out);
        else
            return false;
    }
};
