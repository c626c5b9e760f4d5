#pragma once

// Collects the records of the global logger so tests can check what was logged.

#include "flog/flog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CapturedRecord {
    int level;
    std::string message;
    std::vector<flog::field> fields;

    std::string field(const std::string& name) const
    {
        for (const auto& f : fields) {
            if (f.name() == name)
                return f.value();
        }
        return "<missing>";
    }
};

class LogCapture {
public:
    // The global logger keeps its hooks for the life of the process, so one hook
    // per process forwards into whichever capture is current.
    static LogCapture& instance()
    {
        static LogCapture* capture = [] {
            auto* c = new LogCapture;
            flog::global().setLevel(flog::level::debug);
            flog::global().addHook(std::make_unique<Hook>(c));
            return c;
        }();
        return *capture;
    }

    void clear()
    {
        std::lock_guard<std::mutex> g(mutex_);
        records_.clear();
    }
    std::vector<CapturedRecord> records() const
    {
        std::lock_guard<std::mutex> g(mutex_);
        return records_;
    }
    // The last record with this message, or nullptr-like empty optional.
    bool find(const std::string& message, CapturedRecord* out = nullptr) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
            if (it->message.find(message) != std::string::npos) {
                if (out)
                    *out = *it;
                return true;
            }
        }
        return false;
    }

private:
    class Hook : public flog::output_hook {
    public:
        explicit Hook(LogCapture* c)
            : output_hook("test-capture", flog::level::debug)
            , capture_(c)
        {
        }
        void output(const flog::record& rec) override
        {
            if (!accepts(rec))
                return;
            std::lock_guard<std::mutex> g(capture_->mutex_);
            capture_->records_.push_back({ rec.level(), rec.message(), rec.fields() });
        }

    private:
        LogCapture* capture_;
    };

    mutable std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};
