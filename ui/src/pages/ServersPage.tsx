// Servers: the maker's own server and a few public ones, each with its address to copy.
import { Globe, Star, type LucideIcon } from "lucide-react";
import { ServerCard } from "../components/ui/ServerCard";
import { featuredServers, recommendedServers, type ServerInfo } from "../lib/servers";

function Section({ title, icon: Icon, servers, featured }: { title: string; icon: LucideIcon; servers: ServerInfo[]; featured?: boolean }) {
  return (
    <section>
      <h2
        className="mb-3 flex items-center gap-2 text-[13px] font-medium uppercase text-text-2"
        style={{ letterSpacing: "0.05em" }}
      >
        <Icon size={14} />
        {title}
      </h2>
      <div className="flex flex-col gap-3">
        {servers.map((server) => (
          <ServerCard key={server.address} server={server} featured={featured} />
        ))}
      </div>
    </section>
  );
}

export function ServersPage() {
  return (
    <div className="fade-in h-full overflow-y-auto p-6">
      <h1 className="mb-6 flex items-center gap-2 text-[20px] font-semibold">
        <Globe size={22} />
        Servers
      </h1>
      <div className="flex flex-col gap-8">
        <Section title="Featured" icon={Star} servers={featuredServers} featured />
        <Section title="Recommended" icon={Globe} servers={recommendedServers} />
      </div>
    </div>
  );
}
