// korkitargs.h - the host kit's argument lists and recorded scripts.
//
// Ownership follows the object model: an argument holds a reference on its
// value, an argument list on each argument, a recorded script on each
// command and argument list. Names are copied in, never borrowed. Lists are
// born with count 0, like every object; KorKitScriptFactory makes them.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "kor/kit/korkitcounted.h"
#include "kor/kit/korkitobject.h"
#include "kor/korptr.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"

/// One argument: a name (empty when positional) and a value.
///
/// An argument made with an owner lives inside that owner's storage and
/// shares its reference count: a reference on the argument is one on the
/// owner, and the owner destroys the argument with itself.
class KorKitArg final : public KorKitObject<KorKitArg, IScriptActualArg>, public KorKitRecycled<KorKitArg> {
public:
    static constexpr const char* kClassName = "KorKitArg";
    /// Takes a reference on `value`, which must not be null; copies `name`
    /// (null for a positional argument).
    KorKitArg(const char* name, IScriptValue* value, IKorUnknown* owner = nullptr) : value_(value), owner_(owner) {
        if (name)
            ::new (&name_) KorCString(name);
        else
            ::new (&name_) KorCString();
        value_->addRef();
    }
    ~KorKitArg() override {
        if (name_.isOwned()) name_.~KorCString();
        value_->release();
    }
    KorKitArg(const KorKitArg&) = delete;
    KorKitArg& operator=(const KorKitArg&) = delete;

    const KorCString& name() override { return name_; }
    IScriptValue* value() override { return value_; }
    // Counted in the object, as KorKitCounted counts, unless it lives in a list.
    void addRef() override {
        if (owner_)
            owner_->addRef();
        else
            ++refCount_;
    }
    void release() override {
        if (owner_)
            owner_->release();
        else if (--refCount_ == 0)
            delete this;
    }
    int32_t refCount() const override { return owner_ ? owner_->refCount() : refCount_; }

private:
    // In a union, so that the destructor can skip a name that owns nothing:
    // positional arguments, most of them, have none.
    union {
        KorCString name_;
    };
    IScriptValue* value_;  // one reference
    IKorUnknown* owner_;
};

/// A named or a positional argument list. An entry of the other kind, a
/// named entry without a name, or a null value is refused: the value is
/// disposed of when nobody holds it. The first kInlineCount entries live in
/// the list itself, so a call with a handful of arguments costs no
/// allocation for the list's storage.
///
/// Every call from a script makes a list and lets it go when the call
/// returns, so a list whose last reference goes is emptied and kept, up to
/// kSpareCount of them, for make() to hand out again: making and
/// destroying an object of this many bases costs more than the call it
/// serves. (Where objects cross a boundary layer they carry a link to
/// their face, which goes only with the object; there lists are destroyed.)
class KorKitArgList final : public KorKitObject<KorKitArgList, IScriptActualArgList>,
                            public KorKitCounted,
                            public KorKitRecycled<KorKitArgList> {
public:
    static constexpr const char* kClassName = "KorKitArgList";
    static constexpr uint32_t kInlineCount = 6;
    static constexpr size_t kSpareCount = 16;

    explicit KorKitArgList(bool named) : named_(named) {}
    ~KorKitArgList() override { clearEntries(); }
    KorKitArgList(const KorKitArgList&) = delete;
    KorKitArgList& operator=(const KorKitArgList&) = delete;

    /// An empty list of the kind asked for, count 0: a spare one when there
    /// is one.
    static KorKitArgList* make(bool named) {
#if !defined(KOR_ABI_BRIDGED)
        Spares& spares = sparesOf();
        if (KorKitArgList* list = spares.head) {
            spares.head = list->nextSpare_;
            --spares.count;
            list->nextSpare_ = nullptr;
            list->named_ = named;
            return list;
        }
#endif
        return new KorKitArgList(named);
    }
    /// Lists waiting to be handed out again.
    static size_t sparesKept() { return sparesOf().count; }

    void release() override {
        if (--refCount_ != 0) return;
#if !defined(KOR_ABI_BRIDGED)
        Spares& spares = sparesOf();
        if (spares.count < kSpareCount) {
            // An empty list, the list of every call without arguments, has
            // nothing to give back.
            if (count_ != 0) clearEntries();
            nextSpare_ = spares.head;
            spares.head = this;
            ++spares.count;
            return;
        }
#endif
        delete this;
    }

    bool isNamed() override { return named_; }
    void addNamed(const KorCString& name, IScriptValue* value) override {
        if (!named_ || !value || name.isEmpty()) {
            korDispose(value);
            return;
        }
        append(name.text(), value);
    }
    void add(IScriptValue* value) override {
        if (named_ || !value) {
            korDispose(value);
            return;
        }
        append(nullptr, value);
    }
    /// The first entry called `name`; null for none or an empty name.
    IScriptActualArg* find(const KorCString& name) override {
        if (name.isEmpty()) return nullptr;
        for (uint32_t i = 0; i < count_; ++i) {
            IScriptActualArg* arg = at(i);
            if (arg->name() == name) return arg;
        }
        return nullptr;
    }
    uint32_t count() override { return count_; }
    IScriptActualArg* at(uint32_t index) override {
        if (index >= count_) return nullptr;
        return index < kInlineCount ? inlineArg(index) : more_[index - kInlineCount].get();
    }

private:
    struct Spares {
        KorKitArgList* head;
        size_t count;
    };
    // Zero-initialised and never destroyed, as the free lists of blocks are.
    static Spares& sparesOf() {
        static Spares spares;
        return spares;
    }

    // Out of line, so that an empty list's release saves no registers.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void
    clearEntries() {
        const uint32_t inlined = count_ < kInlineCount ? count_ : kInlineCount;
        for (uint32_t i = 0; i < inlined; ++i) inlineArg(i)->~KorKitArg();
        more_.clear();
        count_ = 0;
    }

    void append(const char* name, IScriptValue* value) {
        if (count_ < kInlineCount)
            ::new (slots_[count_].bytes) KorKitArg(name, value, static_cast<IScriptActualArgList*>(this));
        else
            more_.emplace_back(new KorKitArg(name, value));
        ++count_;
    }
    KorKitArg* inlineArg(uint32_t index) { return std::launder(reinterpret_cast<KorKitArg*>(slots_[index].bytes)); }

    bool named_;
    uint32_t count_ = 0;
    // Entries 0 to kInlineCount - 1 are made in place and owned by the
    // list; the rest are objects of their own in `more_`.
    struct Slot {
        alignas(KorKitArg) unsigned char bytes[sizeof(KorKitArg)];
    };
    Slot slots_[kInlineCount];
    std::vector<IPtr<IScriptActualArg>> more_;
    KorKitArgList* nextSpare_ = nullptr;  // while kept as a spare
};

/// A recorded sequence of command calls. A null command or list is refused
/// (and disposed of when nobody holds it).
class KorKitScript final : public KorKitObject<KorKitScript, IScript> {
public:
    static constexpr const char* kClassName = "KorKitScript";
    void append(IScriptCommand* command, IScriptActualArgList* args) override {
        if (!command || !args) {
            korDispose(command);
            korDispose(args);
            return;
        }
        calls_.push_back({IPtr<IScriptCommand>(command), IPtr<IScriptActualArgList>(args)});
    }
    void clear() override { calls_.clear(); }
    /// Drops every call after the first `count`: what a host keeps of a
    /// recording when the runs after that point are undone.
    void keepFirst(uint32_t count) {
        if (count < calls_.size()) calls_.resize(count);
    }
    uint32_t count() override { return static_cast<uint32_t>(calls_.size()); }
    /// Null outside 0 to count - 1, as for argList.
    IScriptCommand* command(uint32_t index) override {
        return index < calls_.size() ? calls_[index].command.get() : nullptr;
    }
    IScriptActualArgList* argList(uint32_t index) override {
        return index < calls_.size() ? calls_[index].args.get() : nullptr;
    }

private:
    struct Call {
        IPtr<IScriptCommand> command;
        IPtr<IScriptActualArgList> args;
    };
    std::vector<Call> calls_;
};
