// The peer of the app's launch: a bare SDL program that opens a window of the app's size, shows
// one frame, writes the milliseconds from its start to that frame into the file named by
// FLICKMOTH_FIRST_FRAME_FILE, and then waits for its events until it is told to quit.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
double milliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}
}  // namespace

int main() {
    const double start = milliseconds();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768, 0);
    if (!window) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 233, 233, 237));
    SDL_UpdateWindowSurface(window);
    if (const char* file = std::getenv("FLICKMOTH_FIRST_FRAME_FILE"); file && *file)
        if (FILE* out = std::fopen(file, "w")) {
            std::fprintf(out, "%.3f\n", milliseconds() - start);
            std::fclose(out);
        }
    SDL_Event event;
    while (SDL_WaitEvent(&event))
        if (event.type == SDL_QUIT) break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
