/*
 * Returns an answer given without windows, else runs the tool.
 */
#include "application.h"
#include "startup.h"

int main(int argc, char **argv)
{
    if (const int answered = answerWithoutWindows(argc, argv); answered >= 0)
        return answered;
    Application app(argc, argv);
    return runKorvexTool(app);
}
