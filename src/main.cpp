/*
 * main.cpp - the entry: hands the command line to the demo.
 */
#include "player/mainloop.h"

int main(int argc, char **argv) {
    return SDL_main(argc, argv);
}
