// The servers the servers page lists. Addresses are this build's settings.

export interface ServerInfo {
  name: string;
  /** The host players join; identifies the card. */
  address: string;
  description: string;
  icon: string;
}

export const featuredServers: ServerInfo[] = [
  // The maker runs no public server yet: a reserved name until one exists.
  { name: "FenroSMP", description: "Official FenroClient Server", icon: "\u2B50", address: "play.fenroclient.invalid" },
];

export const recommendedServers: ServerInfo[] = [
  { name: "Cytooxien", description: "German Minigames Network", icon: "\u{1F3AE}", address: "cytooxien.de" },
  { name: "Hypixel", description: "Largest Minecraft Server", icon: "\u{1F3C6}", address: "mc.hypixel.net" },
  { name: "DonutSMP", description: "Survival Multiplayer", icon: "\u{1F369}", address: "donutsmp.net" },
  { name: "HugoSMP", description: "Survival Multiplayer", icon: "\u{1F30D}", address: "hugosmp.net" },
  { name: "Havoc Games", description: "Minigames & PvP", icon: "\u2694\uFE0F", address: "havoc.games" },
];
