#pragma once
// A transport that counts the posts still waiting for their answer, so a driver can give the
// network wall-clock time only while one is out and step the virtual clock fast otherwise.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "sdk/revenue/ImpressionTransport.h"

namespace testing_support {

class InFlightTransport final : public ravelin::IImpressionTransport {
  public:
    explicit InFlightTransport(std::shared_ptr<ravelin::IImpressionTransport> inner)
        : inner_(std::move(inner)) {}

    tessary::Task<ravelin::ImpressionAnswer> Post(std::string path, std::string body,
                                                  tessary::CancellationToken token) override {
        inFlight_->fetch_add(1);
        tessary::Task<ravelin::ImpressionAnswer> task =
            inner_->Post(std::move(path), std::move(body), std::move(token));
        task.OnCompleted([count = inFlight_](const auto&) { count->fetch_sub(1); });
        return task;
    }
    [[nodiscard]] int InFlight() const noexcept { return inFlight_->load(); }

  private:
    std::shared_ptr<ravelin::IImpressionTransport> inner_;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace testing_support
