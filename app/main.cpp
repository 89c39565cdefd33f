/*
 * Hands the command line to RunBelfrey and returns its result as the exit status.
 */
#include "app/Entry.h"

int main(int argc, char** argv)
{
    return belfrey::RunBelfrey(argc, argv);
}
