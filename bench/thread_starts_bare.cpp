// The thread starts of isolation_costs.cpp's threads::start_and_join_1000,
// in a program without the runner.
#include <thread>

int main() {
  for (int i = 0; i < 1000; ++i) std::thread([] {}).join();
}
