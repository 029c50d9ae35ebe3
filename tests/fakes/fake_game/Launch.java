package net.minecraft.launchwrapper;

// The entry class of the launch wrapper that versions before 1.6 start through,
// as the fake game answers to it.
public final class Launch {
  private Launch() {}

  public static void main(String[] args) throws Exception {
    fenro.fakegame.FakeGame.run("net.minecraft.launchwrapper.Launch", args);
  }
}
