#include "service/call_canceller.h"

#include <grpcpp/client_context.h>

#include <algorithm>

void CallCanceller::cancelAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    // TryCancel may come from any thread; a call that has not reached the
    // channel yet is cancelled as soon as it does.
    for (grpc::ClientContext* context : contexts_)
        context->TryCancel();
}

bool CallCanceller::cancelled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

int CallCanceller::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(contexts_.size());
}

void CallCanceller::add(grpc::ClientContext* context)
{
    std::lock_guard<std::mutex> lock(mutex_);
    contexts_.push_back(context);
    if (cancelled_)
        context->TryCancel();
}

void CallCanceller::remove(grpc::ClientContext* context)
{
    std::lock_guard<std::mutex> lock(mutex_);
    contexts_.erase(std::remove(contexts_.begin(), contexts_.end(), context), contexts_.end());
}

CallCanceller::Scope::Scope(CallCanceller* canceller, grpc::ClientContext* context)
    : canceller_(canceller)
    , context_(context)
{
    if (canceller_)
        canceller_->add(context_);
}

CallCanceller::Scope::~Scope()
{
    if (canceller_)
        canceller_->remove(context_);
}
