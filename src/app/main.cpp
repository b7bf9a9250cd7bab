#include "application.h"
#include "startup.h"

int main(int argc, char **argv)
{
    if (const int refused = RefuseWithoutDisplay(argc, argv))
        return refused;
    TApplication app(argc, argv);
    return RunKorvexTool(app);
}
