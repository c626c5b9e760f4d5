#pragma once

// The hostile call: the client program itself in the demo room under Xvfb,
// first with its genuine streams alone, then with participants whose camera
// and screen flood it. See hostile_call.cpp.

#include <QString>

#include <map>
#include <string>

namespace hostilecall {

// A client program and what its build's peers need to serve it.
struct ClientBuild {
    QString program;
    QString pkiDir; // the build's test PKI: the client trusts its own build's CA only
    QString settingsName; // the folder its settings live in, named after the build's environment
};

// This build's client.
ClientBuild thisBuild();
// The client of the build another benchmark program belongs to (the build
// folder above it, laid out as this one); an empty program where there is none.
ClientBuild buildOf(const QString& otherBenchmark);

// The figures of one run, by name (see kFigureNames in hostile_call.cpp).
using Figures = std::map<std::string, double>;

// A screen for the runs: Xvfb on a display it picks itself, its output in `log`.
class Screen {
public:
    explicit Screen(const QString& log);
    ~Screen();
    QString display() const { return display_; }

private:
    int pid_ = 0;
    QString display_;
};

// One run of `client` on `screen` with `participants` hostile participants
// whose relay sends `feed`, in a process of its own (this program, see
// runChild), so that nothing of one run stays resident in the next. Its
// programs' logs go to `outDir`. Ends the program on failure.
Figures run(
    const Screen& screen, const ClientBuild& client, const QString& feed, int participants, const QString& outDir);

// The process a run starts: `argv` as run() passes it. Returns the exit code.
int runChild(int argc, char** argv);
bool isChild(int argc, char** argv);

// The rows of the table: a figure's name and how it is printed.
struct Row {
    const char* key;
    const char* label;
    int decimals;
};
extern const Row kRows[];
extern const int kRowCount;

} // namespace hostilecall
