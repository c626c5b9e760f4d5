#pragma once

#include <mutex>
#include <vector>

namespace grpc {
class ClientContext;
}

// The remote calls in flight on the service threads, so that a shutdown can
// end them at once instead of waiting out their deadlines: while the service
// is unreachable every call waits for the channel until its deadline passes.
// Cancelling is for good: a call that starts afterwards is cancelled as it
// starts.
//
// Thread-safe: the service threads register their calls, the main thread
// cancels. A context is only touched under the lock, and a call leaves the
// list before its context goes.
class CallCanceller {
public:
    CallCanceller() = default;
    CallCanceller(const CallCanceller&) = delete;
    CallCanceller& operator=(const CallCanceller&) = delete;

    // Cancels every call in flight and every later one.
    void cancelAll();
    bool cancelled() const;
    // The calls in flight now.
    int calls() const;

    // Registers one call's context for its own lifetime (a null canceller
    // registers nothing).
    class Scope {
    public:
        Scope(CallCanceller* canceller, grpc::ClientContext* context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CallCanceller* canceller_;
        grpc::ClientContext* context_;
    };

private:
    void add(grpc::ClientContext* context);
    void remove(grpc::ClientContext* context);

    mutable std::mutex mutex_;
    std::vector<grpc::ClientContext*> contexts_;
    bool cancelled_ = false;
};
