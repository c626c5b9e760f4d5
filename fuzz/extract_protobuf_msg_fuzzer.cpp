// The relay stream's reader: varint frames of MarlixMsgFromServer.
#include "framing_fuzz_driver.h"

#include "marlix/marlixMain.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzdriver::runConnection<marlix::MarlixMsgFromServer>(data, size, true);
    return 0;
}
