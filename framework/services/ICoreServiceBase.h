#pragma once
// The contract of every framework service that the registry starts and stops, and the marker of
// the service types it discovers.
namespace tessary {

class ICoreServiceBase {
  public:
    ICoreServiceBase() = default;
    ICoreServiceBase(const ICoreServiceBase&) = delete;
    ICoreServiceBase& operator=(const ICoreServiceBase&) = delete;
    virtual ~ICoreServiceBase() = default;

    [[nodiscard]] virtual bool IsInitialized() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
};

// Every service interface and class derives from it; it adds nothing to the contract.
class ICoreService : public ICoreServiceBase {};

}  // namespace tessary
