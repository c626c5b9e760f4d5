// The participant event stream's reader: 4-byte frames of TCPServerEvent.
#include "framing_fuzz_driver.h"

#include "clientService/clientService.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzdriver::runConnection<clientService::TCPServerEvent>(data, size, false);
    return 0;
}
