"""The main job: shows what palvex does so far."""
import palvex

print(palvex.__doc__.strip().splitlines()[0])
print("The engine module is not built yet; see README.md for the current state.")
