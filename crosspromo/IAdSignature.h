/*
 * A getters-only interface that cannot be copied, so holders share one record through a pointer,
 * as GetSkAdNetworkSignatureAsync does with its shared_ptr.
 */
#pragma once
// A signed ad-network attribution record for a promoted app (read-only).
#include <cstdint>
#include <string>

namespace tessary {

class IAdSignature {
  public:
    IAdSignature() = default;
    IAdSignature(const IAdSignature&) = delete;
    IAdSignature& operator=(const IAdSignature&) = delete;
    virtual ~IAdSignature() = default;

    // The texts are returned by reference, so an implementation must return strings that outlive
    // the call.
    [[nodiscard]] virtual const std::string& Signature() const = 0;
    [[nodiscard]] virtual const std::string& Nonce() const = 0;
    [[nodiscard]] virtual std::int64_t Timestamp() const = 0;
    [[nodiscard]] virtual std::uint16_t CampaignId() const = 0;
    [[nodiscard]] virtual const std::string& PromotedAppId() const = 0;
    [[nodiscard]] virtual const std::string& PromotingAppId() const = 0;
};

}  // namespace tessary
