#include "application.h"
#include "startup.h"

int main(int argc, char **argv)
{
    if (const int refused = refuseWithoutDisplay(argc, argv))
        return refused;
    Application app(argc, argv);
    return runKorvexTool(app);
}
