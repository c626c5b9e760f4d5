#pragma once

// The meeting-service methods over serialized requests and replies, with the
// faults of ServiceState applied. Kept apart from the transport so the gRPC
// server stays a thin shell.

#include "testsvc/service_state.h"

#include <grpcpp/alarm.h>
#include <grpcpp/support/status.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsvc {

struct Outcome {
    grpc::Status status;
    std::string reply; // serialized reply (valid only with an OK status)
    int delayMs = 0;
};

class MeetingLogic {
public:
    explicit MeetingLogic(ServiceState& state)
        : state_(state)
    {
    }
    ~MeetingLogic();

    // `method` is the bare method name ("RoomList"); unknown ones are UNIMPLEMENTED.
    Outcome handle(const std::string& method, const std::string& request);

private:
    Outcome roomList(const std::string& request);
    Outcome roomInfo(const std::string& request);
    Outcome ping(const std::string& request);
    Outcome chatSend(const std::string& request);
    Outcome promote(const std::string& request);
    Outcome fakeUser(const std::string& request);
    void scheduleLeave(const std::string& roomId, const std::string& userId, unsigned seconds);

    ServiceState& state_;
    std::mutex alarmsMutex_;
    std::vector<std::unique_ptr<grpc::Alarm>> leaveAlarms_;
};

} // namespace testsvc
