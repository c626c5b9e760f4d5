/*
 * Hands the command line to runUpdater and returns its exit code.
 */
#include "update_app.h"

int main(int argc, char** argv)
{
    return runUpdater(argc, argv);
}
