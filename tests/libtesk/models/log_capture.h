/*
 * Keeps copies of the records written through the global logger, so tests can look them up by
 * message and field. The first call of start adds a Hook to the logger; each call sets the level
 * and clears what was kept. The hook appends to the one shared LogCapture under its mutex, and
 * queries return copies that stay valid after a later clear.
 */
#pragma once

#include "flog/flog.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Records written through the process-wide logger, kept for assertions. The
// hook is added once per test process (the logger takes hooks only, never
// gives them back).
struct CapturedRecord {
    int level;
    std::string message;
    std::vector<flog::field> fields;

    // The first field of that name wins. The marker text keeps an absent field apart from an empty
    // one.
    QString field(const std::string& name) const
    {
        for (const auto& f : fields) {
            if (f.name() == name)
                return QString::fromStdString(f.value());
        }
        return QStringLiteral("<missing>");
    }
    // The fields the caller appended, without the logger's own "func".
    QStringList fieldNames() const
    {
        QStringList names;
        for (const auto& f : fields) {
            if (f.name() != "func")
                names << QString::fromStdString(f.name());
        }
        return names;
    }
};

class LogCapture {
public:
    // Starts capturing at `level` and forgets earlier records.
    static LogCapture& start(int level = flog::level::debug)
    {
        // Never deleted, because the hook stays in the logger and keeps using this pointer.
        static LogCapture* capture = [] {
            auto* c = new LogCapture;
            flog::global().addHook(std::make_unique<Hook>(c));
            return c;
        }();
        // The level applies to the whole process and stays until the next call.
        flog::global().setLevel(level);
        capture->clear();
        return *capture;
    }

    void clear()
    {
        std::lock_guard<std::mutex> g(mutex_);
        records_.clear();
    }

    std::vector<CapturedRecord> withMessage(const std::string& message) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<CapturedRecord> out;
        for (const auto& r : records_) {
            if (r.message == message)
                out.push_back(r);
        }
        return out;
    }

    // Takes no lock itself: withMessage locks the mutex, which is not recursive.
    int count(const std::string& message) const { return static_cast<int>(withMessage(message).size()); }

    std::vector<CapturedRecord> all() const
    {
        std::lock_guard<std::mutex> g(mutex_);
        return records_;
    }

private:
    class Hook : public flog::output_hook {
    public:
        explicit Hook(LogCapture* owner)
            : output_hook("test-capture", flog::level::debug)
            , owner_(owner)
        {
        }
        void output(const flog::record& rec) override
        {
            // The logging call may come from another thread than the one reading the records.
            std::lock_guard<std::mutex> g(owner_->mutex_);
            owner_->records_.push_back({ rec.level(), rec.message(), rec.fields() });
        }

    private:
        LogCapture* owner_;
    };

    mutable std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};
