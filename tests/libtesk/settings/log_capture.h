/*
 * Keeps copies of the log records that reach a hook on the global flog logger. The first call to
 * instance() installs the hook, output() appends to records_ under mutex_, and the reading methods
 * work under the same lock. Level filtering happens on reading, so debug records can be held while
 * the default view starts at warning. The list grows until clear() is called.
 */
#pragma once

// Collects the records of the process-wide logger so tests can check what was reported.

#include "flog/flog.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

struct LoggedRecord {
    int level;
    QString message;
    std::vector<flog::field> fields;

    QString field(const std::string& name) const
    {
        for (const auto& f : fields)
            if (f.name() == name)
                return QString::fromStdString(f.value());
        return QString();
    }
};

class LogCapture {
public:
    // Hooks are added once, before any other thread logs.
    static LogCapture& instance()
    {
        // Never deleted, so the pointer held by the hook stays valid even while statics are
        // destroyed at exit.
        static LogCapture* capture = [] {
            auto* c = new LogCapture;
            flog::global().addHook(std::make_unique<Hook>(c));
            return c;
        }();
        return *capture;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
    }
    std::vector<LoggedRecord> records(int minLevel = flog::level::warning) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<LoggedRecord> out;
        for (const auto& r : records_)
            if (r.level >= minLevel)
                out.push_back(r);
        return out;
    }
    QStringList messages(int minLevel = flog::level::warning) const
    {
        // records() takes the lock; holding mutex_ here as well would deadlock, because std::mutex
        // is not recursive.
        QStringList out;
        for (const auto& r : records(minLevel))
            out << r.message;
        return out;
    }
    const LoggedRecord* find(const QString& message) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& r : records_)
            if (r.message == message) {
                // The result points at this shared copy, so a later clear() cannot leave it
                // dangling, but the next match overwrites it.
                last_ = r;
                return &last_;
            }
        return nullptr;
    }

private:
    class Hook : public flog::output_hook {
    public:
        explicit Hook(LogCapture* c)
            : output_hook("test-capture", flog::level::debug)
            , c_(c)
        {
        }
        void output(const flog::record& rec) override
        {
            if (!accepts(rec))
                return;
            std::lock_guard<std::mutex> lock(c_->mutex_);
            c_->records_.push_back({ rec.level(), QString::fromStdString(rec.message()), rec.fields() });
        }

    private:
        LogCapture* c_;
    };

    mutable std::mutex mutex_;
    std::vector<LoggedRecord> records_;
    mutable LoggedRecord last_;
};
