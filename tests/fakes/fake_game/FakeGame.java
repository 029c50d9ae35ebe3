package fenro.fakegame;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

// A stand-in for the game: records how it was started in its working folder,
// then writes what that folder asks for to its two output streams and exits
// with the code it asks for.
//
// Written: "fake-game-args", the entry class's name and then the process's
// whole command line as the system saw it (program, JVM arguments, main class,
// game arguments), each followed by a NUL byte (UTF-8).
// Read, each optional: "fake-game-stdout" and "fake-game-stderr" (bytes copied
// to the streams unchanged), "fake-game-exit" (the exit code in decimal, 0 when
// absent).  While "fake-game-hold" exists the game keeps running.
public final class FakeGame {
  private FakeGame() {}

  public static void run(String entry, String[] args) throws IOException, InterruptedException {
    Path here = Paths.get("").toAbsolutePath();
    ByteArrayOutputStream record = new ByteArrayOutputStream();
    write(record, entry);
    byte[] commandLine = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
    record.write(commandLine, 0, commandLine.length);
    Files.write(here.resolve("fake-game-args"), record.toByteArray());

    while (Files.exists(here.resolve("fake-game-hold"))) {
      Thread.sleep(10);
    }
    copy(here.resolve("fake-game-stdout"), System.out);
    copy(here.resolve("fake-game-stderr"), System.err);
    int code = 0;
    Path exit = here.resolve("fake-game-exit");
    if (Files.exists(exit)) {
      code = Integer.parseInt(new String(Files.readAllBytes(exit), StandardCharsets.UTF_8).trim());
    }
    System.exit(code);
  }

  private static void write(ByteArrayOutputStream out, String text) {
    byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    out.write(bytes, 0, bytes.length);
    out.write(0);
  }

  private static void copy(Path from, java.io.PrintStream to) throws IOException {
    if (!Files.exists(from)) {
      return;
    }
    to.write(Files.readAllBytes(from));
    to.flush();
  }
}
