// error_service.h - the host's "IKorErrorService": keeps every report and
// hands each to an optional listener (korhost prints them).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/services/ikorerrorservice.h"

struct HostErrorReport {
    std::string message;  // UTF-8
    int32_t level;
    std::string detail;
};

class HostErrorService final : public KorKitObject<HostErrorService, IKorErrorService> {
public:
    static constexpr const char* kClassName = "HostErrorService";
    using Listener = std::function<void(const HostErrorReport& report)>;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    const std::vector<HostErrorReport>& reports() const { return reports_; }

    int32_t errorCount() override { return static_cast<int32_t>(reports_.size()); }
    void clearErrors() override { reports_.clear(); }
    /// A null level counts as 0, a null detail as empty.
    void reportError(const KorWString& message, const int32_t* level, const KorCString* detail) override;

private:
    std::vector<HostErrorReport> reports_;
    Listener listener_;
};
