#include "flog/flog.h"

int main(int, char**)
{
    FLOG_INFO << "started";
    return 0;
}
