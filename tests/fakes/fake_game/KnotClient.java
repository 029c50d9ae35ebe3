package net.fabricmc.loader.impl.launch.knot;

// The Fabric loader's entry class, as the fake game answers to it.
public final class KnotClient {
  private KnotClient() {}

  public static void main(String[] args) throws Exception {
    fenro.fakegame.FakeGame.run("net.fabricmc.loader.impl.launch.knot.KnotClient", args);
  }
}
