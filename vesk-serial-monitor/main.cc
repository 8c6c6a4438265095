// kesh-orchestrator: entry point.
int main() { return 0; }
