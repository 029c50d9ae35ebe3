package net.minecraft.client.main;

// The game's own entry class, as the fake game answers to it.
public final class Main {
  private Main() {}

  public static void main(String[] args) throws Exception {
    fenro.fakegame.FakeGame.run("net.minecraft.client.main.Main", args);
  }
}
