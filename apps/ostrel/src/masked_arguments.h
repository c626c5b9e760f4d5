#pragma once

#include <QByteArray>
#include <QStringList>

#include <utility>
#include <vector>

// Every local user can read /proc/<pid>/cmdline for as long as the client
// runs, and a launch link there carries the access token. Built first thing
// in main, before the slow start of the application object, this overwrites
// each argument that holds a token where the kernel reads it, with the form
// our records show; the originals stay here, in memory only, for the
// command-line parser.
//
// Main thread only.
class MaskedArguments {
public:
    MaskedArguments(int argc, char** argv);

    // The arguments still in argv (Qt removes the options it takes when the
    // application object is built), each as it was given.
    QStringList arguments(int argc, char** argv) const;

private:
    // By the address of the argument's own buffer, which stays where it is
    // when Qt moves the entries of argv.
    std::vector<std::pair<const char*, QByteArray>> originals_;
};
