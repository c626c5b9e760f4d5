/*
 * Keeps the text of each log record the hook is given, without level or fields, so a test can ask
 * for one by its exact, whole message.
 */
#pragma once

#include "flog/flog.h"

#include <algorithm>
#include <string>
#include <vector>

// Collects the messages of the records that reach the hook.
class MessageCapture : public flog::output_hook {
public:
    MessageCapture()
        : output_hook("capture", flog::level::debug)
    {
    }
    void output(const flog::record& rec) override { messages.push_back(rec.message()); }
    bool contains(const std::string& m) const
    {
        return std::find(messages.begin(), messages.end(), m) != messages.end();
    }
    std::vector<std::string> messages;
};
